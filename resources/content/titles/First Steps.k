field look=(look (face (rgb 42. 70. 100.)) (edge (rgb 100. 100. 100.) size=2.)) string="First Steps" horizontal=center vertical=center
