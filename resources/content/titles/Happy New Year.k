field look=(look (face (rgb 100. 86. 30.)) (shadow (rgb 30. 10. 50.) type=deep distance=8.)) string="Happy New Year" horizontal=center vertical=center
