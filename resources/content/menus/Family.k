field look=(look (face (rgb 100. 76. 60.)) (shadow (rgb 0. 0. 0. 55.) distance=5. import=face)) string="Our Family" box=(fbox top=250. bottom=170. left=-340. right=340.) horizontal=center vertical=center
field look=(look (face (rgb 98. 94. 86.))) string="Play" box=(fbox top=40. bottom=-10. left=-300. right=-20.) horizontal=center vertical=center button_info=(button_info button_type=normal)
field look=(look (face (rgb 98. 94. 86.))) string="Scenes" box=(fbox top=40. bottom=-10. left=20. right=300.) horizontal=center vertical=center button_info=(button_info button_type=normal)
